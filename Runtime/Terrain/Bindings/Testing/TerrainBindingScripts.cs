using System;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    // What the terrain binding tests run through the scripting runtime; each check answers a text.
    public static class TerrainDataChecks
    {
        static readonly string[] s_LimitNames = {
            "Internal_GetMaximumResolution", "Internal_GetMinimumDetailResolutionPerPatch",
            "Internal_GetMaximumDetailResolutionPerPatch", "Internal_GetMaximumDetailPatchCount",
            "Internal_GetMinimumAlphamapResolution", "Internal_GetMaximumAlphamapResolution",
            "Internal_GetMinimumBaseMapResolution", "Internal_GetMaximumBaseMapResolution" };

        // The private limit getters, called as the managed class calls them.
        public static string Limits()
        {
            string text = "";
            foreach (string name in s_LimitNames)
            {
                MethodInfo method = typeof(TerrainData).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static);
                text += (text.Length > 0 ? " " : "") + (method == null ? "missing" : method.Invoke(null, null).ToString());
            }
            return text;
        }

        public static TerrainData Create()
        {
            return new TerrainData();
        }

        static string Has(TerrainData data, GameObject user)
        {
            return data.HasUser(user) ? "1" : "0";
        }

        // Adding twice keeps one entry, a null user is id 0 like a wrapper whose game object is gone,
        // and removing a non-user changes nothing.
        public static string Users(TerrainData data, GameObject first, GameObject second, GameObject gone)
        {
            string text = Has(data, first);
            data.AddUser(second);
            data.AddUser(first);
            data.AddUser(first);
            text += " " + Has(data, first) + Has(data, second) + Has(data, null);
            data.RemoveUser(first);
            text += " " + Has(data, first) + Has(data, second);
            data.RemoveUser(first);
            data.AddUser(null);
            text += " " + Has(data, null) + Has(data, gone);
            data.RemoveUser(gone);
            text += " " + Has(data, null);
            data.AddUser(first);
            return text;
        }

        static string Vector(Vector3 v)
        {
            return "(" + v.x.ToString("R") + ", " + v.y.ToString("R") + ", " + v.z.ToString("R") + ")";
        }

        // A new asset's grid, then a size and a resolution set by script.
        public static string Grid(TerrainData data)
        {
            Bounds bounds = data.bounds;
            string text = data.heightmapWidth + "x" + data.heightmapHeight + " " + data.heightmapResolution + " " +
                Vector(data.heightmapScale) + " " + Vector(data.size) + " " + data.thickness.ToString("R") + " " +
                Vector(bounds.center) + " " + Vector(bounds.extents);
            Vector3 size;
            size.x = 1000;
            size.y = 600;
            size.z = 1000;
            data.size = size;
            text += " | " + Vector(data.heightmapScale) + " " + Vector(data.size);
            data.heightmapResolution = 513;
            text += " | " + data.heightmapWidth + " " + Vector(data.size);
            return text;
        }

        public static string AdjustedSizes(TerrainData data)
        {
            string text = "";
            foreach (int requested in new int[] { -5, 50, 51, 512, 560, 561, 34832, 34833, 100000, int.MaxValue })
                text += (text.Length > 0 ? " " : "") + data.GetAdjustedSize(requested);
            return text + " " + data.heightmapWidth;
        }

        // The same thickness twice, then NaN: only changes reach the heightmap.
        public static string Thickness(TerrainData data)
        {
            data.thickness = 1;
            data.thickness = 2.5f;
            string text = data.thickness.ToString("R");
            data.thickness = float.NaN;
            return text + " " + data.thickness.ToString("R");
        }

        static string F(float value)
        {
            return value.ToString("R");
        }

        static string Which(ZanthEngine.Object reference, ZanthEngine.Object expected)
        {
            if (object.ReferenceEquals(reference, null))
                return "null";
            return object.ReferenceEquals(reference, expected) ? "expected" : "other";
        }

        public static SplatPrototype NewSplat() { return new SplatPrototype(); }
        public static DetailPrototype NewDetail() { return new DetailPrototype(); }
        public static TreePrototype NewTree() { return new TreePrototype(); }

        public static string DescribeSplat(SplatPrototype p, Texture2D expected)
        {
            return Which(p.texture, expected) + " " + Which(p.normalMap, expected) + " " + F(p.tileSize.x) + " " +
                F(p.tileSize.y) + " " + F(p.tileOffset.x) + " " + F(p.tileOffset.y) + " " + F(p.specular.r) + " " +
                F(p.specular.g) + " " + F(p.specular.b) + " " + F(p.metallic) + " " + F(p.smoothness);
        }

        public static SplatPrototype MakeSplat(Texture2D texture, Texture2D unbound)
        {
            SplatPrototype p = new SplatPrototype();
            p.texture = unbound;
            p.normalMap = texture;
            Vector2 offset;
            offset.x = -2;
            offset.y = 0.125f;
            p.tileOffset = offset;
            Color specular;
            specular.r = 0.5f;
            specular.g = 0.25f;
            specular.b = 1;
            specular.a = 1;
            p.specular = specular;
            p.metallic = 0.75f;
            p.smoothness = 0.375f;
            return p;
        }

        public static string DescribeDetail(DetailPrototype p, GameObject expectedObject, Texture2D expectedTexture)
        {
            return Which(p.prototype, expectedObject) + " " + Which(p.prototypeTexture, expectedTexture) + " " +
                F(p.healthyColor.g) + " " + F(p.dryColor.a) + " " + F(p.minWidth) + " " + F(p.maxWidth) + " " +
                F(p.minHeight) + " " + F(p.maxHeight) + " " + F(p.noiseSpread) + " " + F(p.bendFactor) + " " +
                p.renderMode + " " + p.usePrototypeMesh;
        }

        public static DetailPrototype MakeDetail(GameObject prototype)
        {
            DetailPrototype p = new DetailPrototype();
            p.prototype = prototype;
            p.maxHeight = 7;
            p.noiseSpread = 0.5f;
            p.renderMode = DetailRenderMode.VertexLit;
            p.usePrototypeMesh = true;
            return p;
        }

        public static string DescribeTree(TreePrototype p, GameObject expected)
        {
            return Which(p.prefab, expected) + " " + F(p.bendFactor);
        }

        public static TreePrototype MakeTree(GameObject prefab)
        {
            TreePrototype p = new TreePrototype();
            p.prefab = prefab;
            p.bendFactor = 0.625f;
            return p;
        }

        static string Raises(System.Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (System.ArgumentException exception)
            {
                return "'" + exception.Message + "'";
            }
        }

        // Blocks read and refused, a written value read back, and writes of bad blocks refused.
        public static string HeightBlocks(TerrainData data)
        {
            float[,] all = data.GetHeights(0, 0, 33, 33);
            float sum = 0;
            foreach (float value in all)
                sum += value;
            float[,] empty = data.GetHeights(33, 33, 0, 0);
            string text = all.GetLength(0) + "x" + all.GetLength(1) + " " + sum + " " + empty.GetLength(0) + "x" + empty.GetLength(1);
            text += " |" + Raises(() => data.GetHeights(0, 0, 34, 1)).Length;
            foreach (int[] block in new int[][] { new int[] { 1, 0, 33, 1 }, new int[] { -1, 0, 1, 1 }, new int[] { 0, -1, 1, 1 },
                         new int[] { 2147483647, 0, 1, 1 }, new int[] { 5, 0, -2, 1 } })
                text += " " + (Raises(() => data.GetHeights(block[0], block[1], block[2], block[3])) == Raises(() => data.GetHeights(0, 0, 34, 1)));
            float[,] half = new float[1, 1];
            half[0, 0] = 0.5f;
            data.SetHeights(0, 0, half);
            Vector3 size = data.size;
            size.y = 600;
            data.size = size;
            text += " | " + data.GetHeights(0, 0, 1, 1)[0, 0].ToString("R") + " " + data.GetHeight(0, 0).ToString("R");
            float[,] ones = new float[2, 2];
            ones[0, 0] = ones[0, 1] = ones[1, 0] = ones[1, 1] = 1;
            text += " |" + Raises(() => data.SetHeights(32, 0, ones)) + Raises(() => data.SetHeights(-1, 0, ones));
            text += Raises(() => data.SetHeights(0, 0, null));
            MethodInfo write = typeof(TerrainData).GetMethod("Internal_SetHeights", BindingFlags.NonPublic | BindingFlags.Instance);
            try
            {
                write.Invoke(data, new object[] { 0, 0, 3, 3, ones });
                text += " none";
            }
            catch (TargetInvocationException exception)
            {
                text += " " + exception.InnerException.GetType().Name;
            }
            return text + " " + data.GetHeight(0, 0).ToString("R") + " " + data.GetHeight(32, 0).ToString("R");
        }

        // A plane rising one unit per unit along x; at the edge the held samples halve the slope.
        public static string Slope(TerrainData data)
        {
            Vector3 size;
            size.x = 32;
            size.y = 32;
            size.z = 32;
            data.size = size;
            float[,] heights = new float[33, 33];
            for (int j = 0; j < 33; ++j)
                for (int i = 0; i < 33; ++i)
                    heights[j, i] = i / 32.0f;
            data.SetHeightsDelayLOD(0, 0, heights);
            Vector3 normal = data.GetInterpolatedNormal(0.5f, 0.5f);
            // Samples hold heights to 1/32766 of the terrain height: four places show the plane.
            return normal.x.ToString("F4") + " " + normal.y.ToString("F4") + " " + normal.z.ToString("F4") + " " +
                data.GetSteepness(0.5f, 0.5f).ToString("F1") + " " + data.GetSteepness(0, 0.5f).ToString("F1") + " " +
                data.GetInterpolatedHeight(0.75f / 32, 0.5f).ToString("F3");
        }

        static string Tint(Color c)
        {
            return F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a);
        }

        // Waving grass stored bit for bit; the detail grid sized and held to the limits.
        public static string Details(TerrainData data)
        {
            string text = data.detailWidth + " " + data.detailHeight + " " + data.detailResolution + " " +
                data.detailResolutionPerPatch + " " + Tint(data.wavingGrassTint) + " " + F(data.wavingGrassStrength) + " " +
                F(data.wavingGrassAmount) + " " + F(data.wavingGrassSpeed);
            data.wavingGrassStrength = -1;
            data.wavingGrassAmount = 100;
            data.wavingGrassSpeed = float.NaN;
            Color tint;
            tint.r = 2;
            tint.g = -1;
            tint.b = 0.5f;
            tint.a = 3;
            data.wavingGrassTint = tint;
            text += " | " + Tint(data.wavingGrassTint) + " " + F(data.wavingGrassStrength) + " " + F(data.wavingGrassAmount) +
                " " + F(data.wavingGrassSpeed);
            data.SetDetailResolution(1024, 16);
            text += " | " + data.detailWidth + " " + data.detailResolutionPerPatch;
            MethodInfo set = typeof(TerrainData).GetMethod("Internal_SetDetailResolution", BindingFlags.NonPublic | BindingFlags.Instance);
            set.Invoke(data, new object[] { -3, 2 });
            text += " | " + data.detailResolution + " " + data.detailResolutionPerPatch;
            set.Invoke(data, new object[] { 2, 5000 });
            text += " " + data.detailResolution + " " + data.detailResolutionPerPatch;
            data.ResetDirtyDetails();
            return text;
        }

        static string Ints(int[] values)
        {
            string text = "[";
            foreach (int value in values)
                text += (text.Length > 1 ? "," : "") + value;
            return text + "]";
        }

        static string Raised(System.Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (System.Exception exception)
            {
                return exception.GetType().Name + " '" + exception.Message + "'";
            }
        }

        // Prototypes replaced and read back, then layers written, read, cleared and refused.
        public static string DetailLayers(TerrainData data, GameObject mesh, Texture2D texture)
        {
            string text = data.detailPrototypes.Length + " " + Ints(data.GetSupportedLayers(0, 0, 8, 8));
            DetailPrototype grass = new DetailPrototype();
            grass.prototypeTexture = texture;
            grass.maxHeight = 3;
            DetailPrototype rock = new DetailPrototype();
            rock.prototype = mesh;
            rock.usePrototypeMesh = true;
            rock.renderMode = DetailRenderMode.VertexLit;
            text += " | " + Raised(() => data.detailPrototypes = new DetailPrototype[] { grass, null });
            data.detailPrototypes = new DetailPrototype[] { grass, rock };
            DetailPrototype[] read = data.detailPrototypes;
            text += " " + read.Length + " " + Which(read[0].prototypeTexture, texture) + " " + F(read[0].maxHeight) + " " +
                Which(read[1].prototype, mesh) + " " + read[1].renderMode + " " + read[1].usePrototypeMesh;
            data.SetDetailResolution(16, 8);
            int[,] counts = new int[2, 3];
            counts[0, 0] = 300;
            counts[0, 1] = -4;
            counts[0, 2] = 7;
            counts[1, 0] = 9;
            data.SetDetailLayer(7, 0, 1, counts);
            int[,] back = data.GetDetailLayer(7, 0, 3, 2, 1);
            text += " | " + back[0, 0] + " " + back[0, 1] + " " + back[0, 2] + " " + back[1, 0] + " " + back[1, 1] + " " +
                Ints(data.GetSupportedLayers(0, 0, 16, 16)) + Ints(data.GetSupportedLayers(0, 0, 7, 16)) +
                Ints(data.GetSupportedLayers(8, 0, 8, 16));
            data.SetDetailLayer(7, 0, 1, new int[2, 3]);
            text += " " + Ints(data.GetSupportedLayers(0, 0, 16, 16));
            MethodInfo write = typeof(TerrainData).GetMethod("Internal_SetDetailLayer", BindingFlags.NonPublic | BindingFlags.Instance);
            string refused;
            try
            {
                write.Invoke(data, new object[] { 0, 0, 4, 4, 0, new int[2, 2] });
                refused = "none";
            }
            catch (TargetInvocationException exception)
            {
                refused = exception.InnerException.GetType().Name + " '" + exception.InnerException.Message + "'";
            }
            text += " | " + refused + " " + Raised(() => data.SetDetailLayer(0, 0, 0, null));
            int[,] edge = new int[1, 1];
            edge[0, 0] = 5;
            data.SetDetailLayer(16, 0, 0, edge);
            data.SetDetailLayer(0, 16, 0, edge);
            text += " " + Ints(data.GetSupportedLayers(0, 0, 16, 16)) + " " + data.GetDetailLayer(16, 3, 1, 1, 0)[0, 0];
            data.SetDetailLayer(0, 0, 256, edge);
            data.RemoveDetailPrototype(0);
            return text + " " + data.detailPrototypes.Length;
        }

        static TreeInstance Tree(float x, float z, int prototype)
        {
            TreeInstance tree = new TreeInstance();
            tree.position.x = x;
            tree.position.z = z;
            tree.widthScale = 1;
            tree.heightScale = 2;
            tree.color.r = 200;
            tree.prototypeIndex = prototype;
            return tree;
        }

        static string Trees(TreeInstance[] trees)
        {
            string text = "[";
            foreach (TreeInstance tree in trees)
                text += (text.Length > 1 ? " " : "") + F(tree.position.x) + "," + F(tree.position.y) + "," + F(tree.position.z) + ":" + tree.prototypeIndex;
            return text + "]";
        }

        // Prototypes replaced, trees added, read, changed in place, removed and replaced as a list.
        public static string TreeEdits(TerrainData data, GameObject prefab)
        {
            string text = data.treePrototypes.Length + " " + Raised(() => data.treePrototypes = new TreePrototype[] { null });
            TreePrototype oak = new TreePrototype();
            oak.prefab = prefab;
            oak.bendFactor = 0.5f;
            data.treePrototypes = new TreePrototype[] { oak, new TreePrototype() };
            TreePrototype[] read = data.treePrototypes;
            text += " " + read.Length + " " + Which(read[0].prefab, prefab) + " " + F(read[0].bendFactor) + " " + Which(read[1].prefab, prefab);
            TreeInstance[] added = { Tree(0.5f, 0.5f, 0), Tree(1.5f, 0.25f, 1), Tree(0.1f, 0.1f, 2) };
            text += " | ";
            for (int i = 0; i < added.Length; ++i)
                text += data.AddTree(ref added[i]);
            text += " " + data.treeInstanceCount + " " + Trees(data.treeInstances);
            TreeInstance second = data.GetTreeInstance(1);
            second.widthScale = 4;
            data.SetTreeInstance(1, second);
            text += " " + F(data.GetTreeInstance(1).widthScale);
            TreeInstance moved = second;
            moved.position.z = 0.3f;
            TreeInstance other = second;
            other.prototypeIndex = 0;
            text += " | " + Raised(() => data.GetTreeInstance(2)) + " " + Raised(() => data.SetTreeInstance(-1, second)) + " " +
                Raised(() => data.SetTreeInstance(1, other)) + " " + Raised(() => data.SetTreeInstance(1, moved));
            Vector2 near;
            near.x = 0.5f;
            near.y = 0.5f;
            text += " | " + data.RemoveTrees(near, 0.1f, 1) + data.RemoveTrees(near, 0.1f, -1) + " " + Trees(data.treeInstances);
            TreeInstance below = Tree(1.5f, 0.5f, 0);
            below.position.y = -0.2f;
            data.treeInstances = new TreeInstance[] { Tree(0.25f, 0.75f, 1), Tree(0.5f, 0.5f, 5), Tree(-1, 2, 0), below };
            text += " " + Trees(data.treeInstances) + " " + Raised(() => data.treeInstances = null);
            data.RecalculateTreePositions();
            text += " " + data.NeedUpgradeScaledTreePrototypes();
            data.UpgradeScaledTreePrototype();
            data.RemoveTreePrototype(0);
            data.treePrototypes = null;
            return text + " | " + data.treePrototypes.Length + " " + data.treeInstanceCount;
        }

        // The tree calls on a store without trees or prototypes.
        public static string EmptyTreeStore(TerrainData data)
        {
            Vector2 point;
            point.x = 0.5f;
            point.y = 0.5f;
            TreeInstance bad = Tree(0.5f, 0.5f, 3);
            string text = data.treeInstances.Length + " " + data.treeInstanceCount + " " + Raised(() => data.GetTreeInstance(0)) +
                " " + data.RemoveTrees(point, 1.0f, -1) + " " + data.AddTree(ref bad) + " " + data.treeInstanceCount;
            data.RemoveTreePrototype(1000);
            return text;
        }

        // Two layers on one alpha texture, its size and the base map's.
        public static string SplatSetup(TerrainData data, Texture2D red, Texture2D green)
        {
            SplatPrototype first = new SplatPrototype();
            first.texture = red;
            SplatPrototype second = new SplatPrototype();
            second.texture = green;
            string text = data.alphamapLayers + " " + data.alphamapTextures.Length + " " +
                Raised(() => data.splatPrototypes = new SplatPrototype[] { null }) + " " +
                Raised(() => data.splatPrototypes = new SplatPrototype[] { first, second, null });
            data.splatPrototypes = new SplatPrototype[] { first, second };
            // Held to the published limits by the managed side.
            data.alphamapResolution = 4;
            data.baseMapResolution = 8;
            return text + " " + data.alphamapLayers + " " + data.alphamapTextures.Length + " " + data.alphamapResolution + " " +
                data.baseMapResolution;
        }

        public static string SplatChecks(TerrainData data, Texture2D red, Texture2D alpha)
        {
            SplatPrototype[] read = data.splatPrototypes;
            string text = read.Length + " " + Which(read[0].texture, red) + " " + Which(read[1].texture, red) + " " +
                Which(data.alphamapTextures[0], alpha);
            float[,,] before = data.GetAlphamaps(0, 0, 2, 1);
            text += " | " + before.GetLength(0) + "x" + before.GetLength(1) + "x" + before.GetLength(2) + " " + F(before[0, 0, 0]) +
                F(before[0, 0, 1]) + F(before[0, 1, 0]);
            float[,,] map = new float[1, 1, 2];
            map[0, 0, 1] = 1;
            data.SetAlphamaps(1, 0, map);
            float[,,] after = data.GetAlphamaps(0, 0, 2, 1);
            text += " " + F(after[0, 0, 0]) + F(after[0, 0, 1]) + F(after[0, 1, 0]) + F(after[0, 1, 1]);
            float[,,] empty = data.GetAlphamaps(0, 0, 0, 0);
            text += " " + empty.GetLength(0) + "x" + empty.GetLength(1) + "x" + empty.GetLength(2);
            text += " | " + Raised(() => data.GetAlphamaps(-1, 0, 1, 1)) + " " + Raised(() => data.GetAlphamaps(0, 0, 1, -1)) + " " +
                Raised(() => data.SetAlphamaps(0, 0, new float[2, 2, 1])) + " " + Raised(() => data.SetAlphamaps(0, 0, null));
            return text;
        }

        // A binding on an asset whose native object is gone.
        public static string UseDestroyed(TerrainData data)
        {
            try
            {
                data.AddUser(null);
                return "no exception";
            }
            catch (NullReferenceException exception)
            {
                return "NullReferenceException '" + exception.Message + "'";
            }
        }
    }

    // The terrain component's bindings as scripts call them.
    public static class TerrainChecks
    {
        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (NullReferenceException exception)
            {
                return "NullReferenceException '" + exception.Message + "'";
            }
        }

        // The five getters that make arrays of a record class from the class cache.
        public static string RecordArrays(TerrainData data)
        {
            object read = null;
            return Raised(() => read = data.detailPrototypes) + " " + Raised(() => read = data.splatPrototypes) + " " +
                Raised(() => read = data.treeInstances) + " " + Raised(() => read = data.treePrototypes) + " " +
                Raised(() => read = Terrain.activeTerrains);
        }

        // Whether the tree has wind, then the tree data after a script sets it: the player keeps none.
        public static string TreeWind(Tree tree)
        {
            string text = tree.hasSpeedTreeWind.ToString();
            tree.data = null;
            return text + " " + (tree.data == null ? "null" : "data");
        }

        static string F(float value)
        {
            return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture);
        }

        // Each index set, then read back.
        public static string LightmapIndices(Terrain terrain)
        {
            string text = "";
            foreach (int index in new int[] { -1, 65535, 70000, 12 })
            {
                terrain.lightmapIndex = index;
                terrain.realtimeLightmapIndex = index;
                text += (text.Length > 0 ? " " : "") + terrain.lightmapIndex + "/" + terrain.realtimeLightmapIndex;
            }
            return text;
        }

        public static string Settings(Terrain terrain)
        {
            terrain.detailObjectDensity = 1.5f;
            string text = F(terrain.detailObjectDensity);
            terrain.detailObjectDensity = -0.2f;
            text += " " + F(terrain.detailObjectDensity);
            terrain.treeLODBiasMultiplier = 0.0f;
            text += " " + F(terrain.treeLODBiasMultiplier);
            terrain.treeLODBiasMultiplier = -3.0f;
            text += " " + F(terrain.treeLODBiasMultiplier);
            terrain.treeLODBiasMultiplier = 0.5f;
            text += " " + F(terrain.treeLODBiasMultiplier);
            terrain.treeDistance = 123.5f;
            terrain.heightmapMaximumLOD = 3;
            terrain.castShadows = true;
            text += " " + F(terrain.treeDistance) + " " + terrain.heightmapMaximumLOD + " " + terrain.castShadows;
            Color specular;
            specular.r = 1.2f;
            specular.g = 0.5f;
            specular.b = -1.0f;
            specular.a = 0.25f;
            terrain.legacySpecular = specular;
            Color read = terrain.legacySpecular;
            text += " " + F(read.r) + " " + F(read.g * 255.0f) + " " + F(read.b) + " " + F(read.a * 255.0f);
            return text;
        }

        public static string References(Terrain terrain, TerrainData data)
        {
            string text = (terrain.terrainData == null ? "null" : "data") + " " + (terrain.materialTemplate == null ? "null" : "material");
            terrain.terrainData = data;
            text += " " + (terrain.terrainData == data ? "same" : "other");
            terrain.terrainData = null;
            return text + " " + (terrain.terrainData == null ? "null" : "data");
        }

        // The script's position stays as it was.
        public static string SampleHeight(Terrain terrain)
        {
            Vector3 position;
            position.x = 5.0f;
            position.y = 100.0f;
            position.z = 5.0f;
            float height = terrain.SampleHeight(position);
            Vector3 at = terrain.GetPosition();
            return F(height) + " " + F(position.y) + " " + F(at.x) + "," + F(at.y) + "," + F(at.z);
        }

        // A destroyed or missing terrain: the empty message; the clamp warning still comes first, and
        // the missing destination block is named before the terrain is tested.
        public static string Missing(Terrain terrain)
        {
            return Raised(() => { float d = terrain.treeDistance; }) + " | " +
                   Raised(() => { terrain.treeLODBiasMultiplier = 0.0f; }) + " | " +
                   Raised(() => { terrain.GetSplatMaterialPropertyBlock(null); });
        }

        // The active terrains by which of the given ones each is.
        public static string Active(Terrain a, Terrain b, Terrain c)
        {
            Terrain[] given = { a, b, c };
            Terrain first = Terrain.activeTerrain;
            Terrain[] all = Terrain.activeTerrains;
            string text = all.GetType().GetElementType().Name + " " + all.Length + " " + Which(first, given);
            foreach (Terrain terrain in all)
                text += " " + Which(terrain, given);
            return text;
        }

        static string Which(Terrain terrain, Terrain[] given)
        {
            if (ReferenceEquals(terrain, null))
                return "null";
            for (int i = 0; i < given.Length; ++i)
            {
                if (ReferenceEquals(terrain, given[i]))
                    return ((char)('a' + i)).ToString();
            }
            return "other";
        }

        public static GameObject Create(TerrainData data)
        {
            return Terrain.CreateTerrainGameObject(data);
        }

        // Probes into a list that holds more room than they need: the same array, the count, the
        // version moved by one.
        public static string Probes(Terrain terrain)
        {
            var list = new System.Collections.Generic.List<ZanthEngine.Rendering.ReflectionProbeBlendInfo>(8);
            list.Add(new ZanthEngine.Rendering.ReflectionProbeBlendInfo());
            FieldInfo items = list.GetType().GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance);
            FieldInfo version = list.GetType().GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance);
            object before = items.GetValue(list);
            int versionBefore = (int)version.GetValue(list);
            terrain.GetClosestReflectionProbes(list);
            return list.Count + " " + (items.GetValue(list) == before ? "same" : "new") + " " + ((int)version.GetValue(list) - versionBefore) +
                   " | " + Raised(() => terrain.GetClosestReflectionProbes(null));
        }
    }

    // The benchmarks' script side: whole-grid height reads as a script makes them.
    public static class TerrainBenchCalls
    {
        // reads blocks of side x side from (0, 0); a sample of each block is summed so that no read
        // can be dropped.
        public static float ReadHeights(TerrainData data, int side, int reads)
        {
            float sum = 0;
            for (int i = 0; i < reads; ++i)
            {
                float[,] heights = data.GetHeights(0, 0, side, side);
                sum += heights[i % side, side - 1];
            }
            return sum;
        }
    }
}
